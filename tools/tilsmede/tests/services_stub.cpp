// A stand-in for the screen's services, for programs that link the core data
// alone: the status line is remembered, so tests can read what the core said.
#include "core/services.h"

#include <string>

std::string lastmessage;

void printmessage(const char *name) {
    lastmessage = name;
}

void updatepanning() {}
