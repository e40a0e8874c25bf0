// g++ 12 at -O3 takes the insert inside `"text" + std::string` for an overlapping memcpy and
// raises -Wrestrict inside libstdc++ (fixed in later releases). Including <string> first, with
// only that warning off, silences it inside the library's headers and nowhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
