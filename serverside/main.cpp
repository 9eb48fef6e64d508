// qbnode: the application server core serving rollcall's own server side.
#include "QbnodeMain.h"
#include "RollcallServerSide.h"
#include "ServerSide.h"

int main(int argc, char** argv) {
    qbserver::ServerSide side;
    serverside::RegisterRollcall(side);
    return qbserver::QbnodeMain(argc, argv, side);
}
