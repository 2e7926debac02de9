// Writing a manual page at build time: a template whose marker lines (`.\" NAME`) are replaced by
// sections made from the tables of the program or the tool.
#pragma once

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace velvetreel::manual {

// `writer TEMPLATE OUT`: every marker of `sections` must stand in the template. The exit status
// for main: 0, 1 when a file cannot be read or written or a marker is missing, 2 for bad usage.
inline int write_manual_page(int argc, char** argv, const std::string& writer,
                             const std::map<std::string, std::string>& sections) {
    if (argc != 3) {
        std::cerr << "usage: " << writer << " TEMPLATE OUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << writer << ": cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream page;
    std::size_t replaced = 0;
    for (std::string line; std::getline(in, line);) {
        if (const auto found = sections.find(line); found != sections.end()) {
            page << found->second;
            ++replaced;
        } else {
            page << line << '\n';
        }
    }
    if (replaced != sections.size()) {
        std::cerr << writer << ": " << argv[1] << " lacks one of its marker lines:";
        for (const auto& [marker, text] : sections)
            std::cerr << ' ' << marker;
        std::cerr << '\n';
        return 1;
    }
    std::ofstream out(argv[2]);
    out << page.str();
    out.close();
    if (!out) {
        std::cerr << writer << ": cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}

}  // namespace velvetreel::manual
