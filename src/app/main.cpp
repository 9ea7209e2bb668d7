// The program's entry: the command line decides between the window and the headless run.
#include "app/command_line.h"

int main(int argc, char** argv) { return programMain(argc, argv); }
