// The program's entry: everything happens in the application shell.
#include "app/app.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
