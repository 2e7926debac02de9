// The page's address as data: each parameter of the link a name and one value, in the order
// written, handed to the program as they are. The program checks them and names the link's
// parameters in what it says.

// [[name, value], ...] of the page's address.
export function linkParameters() {
  return [...new URLSearchParams(location.search)];
}

// The page's address without its parameters: the show as it plays with none.
export function plainLink() {
  return location.origin + location.pathname;
}
