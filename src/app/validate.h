// `citybus validate`: every scene of the build list loaded into a scratch world, every
// problem listed.
#pragma once

#include <ostream>
#include <string>

namespace cb::app {

// Writes one line per problem and a summary; returns 0 when there is none, else 1.
int validateData(const std::string& dataDir, std::ostream& out);

}  // namespace cb::app
