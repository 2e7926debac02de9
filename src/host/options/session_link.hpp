// A session as a link: what the page's "Share this run" copies, what --print-link prints and
// what --replay takes besides a file. The session is the value of the link's `run` parameter:
//
//   run=1.<URL-safe base64 of: its length, the settings, the argument, the key items, a CRC-32>
//
// `1` is the form's number. A key item is its kind and number of keys, its moment as the step
// from the item of its kind before (waits have none), and a byte a key, so a whole run of fifty
// keys takes some three hundred characters. A value one character changed, cut short, or of a
// form this program does not read is refused, saying which, never played wrong.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "host/options/session_file.hpp"

namespace velvetreel::host {

// The form of the `run` value this program writes and reads.
inline constexpr int session_link_form = 1;

// Why a link or a session cannot be one: one line, saying what to do.
class SessionLinkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The `run` value of `session` ("1.AbC..."). Throws SessionLinkError for a session no run can
// be made of: a setting out of range, a key script that does not parse.
std::string run_value(const SessionFile& session);
// The session a `run` value holds, its settings in the order session_settings lists them and
// one key item a line. Throws SessionLinkError.
SessionFile session_of_run_value(std::string_view value);

// The page's address `site` with the run's parameter ("https://host/page/?run=1.AbC..."; `&`
// before it where `site` has a query already), or the query string alone ("?run=1.AbC...")
// for an empty `site`.
std::string link_of_run_value(std::string_view value, std::string_view site);
std::string session_link(const SessionFile& session, std::string_view site = {});

// Whether `text` is written as a link or its query string (an address, or text beginning with
// `?` or `run=`) rather than as a file's name.
bool looks_like_link(std::string_view text);
// The session of a link or its query string: its `run` parameter, read as above. The page's
// look (`filter`, `aspect`) may stand beside it; any other parameter is refused, as one the run
// would not follow. Throws SessionLinkError.
SessionFile session_of_link(std::string_view link);

// Why `site` cannot be the page's address for --site (an address such as
// https://example.org/velvetreel/, with no fragment, blank or control character); empty when
// it can.
std::string site_fault(std::string_view site);

}  // namespace velvetreel::host
