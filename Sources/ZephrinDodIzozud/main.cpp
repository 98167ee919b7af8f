/*
 * Hands argv and the process environment to the bridge bootstrap and returns its exit code.
 */
#include "ZephrinDodIzozud/Bootstrap/BridgeProcessEntry.hpp"

extern char** environ;

int main(int argc, char** argv) { return zephrin::BridgeProcessEntry::run(argc, argv, environ); }
