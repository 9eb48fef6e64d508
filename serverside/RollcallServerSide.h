#pragma once

namespace qbserver {
class ServerSide;
}

namespace serverside {

// Registers rollcall's schema, demo data, plug-ins and own settings with the server core.
void RegisterRollcall(qbserver::ServerSide& side);

}  // namespace serverside
