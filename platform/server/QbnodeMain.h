#pragma once

namespace qbserver {

class ServerSide;

// The qbnode program (command line in README.md) serving the given server side.
int QbnodeMain(int argc, char** argv, const ServerSide& side);

}  // namespace qbserver
