// The program itself is its start-up; everything else lives in the library that tests link.
#include "main.h"

int main(int argc, char *argv[]) { return tessel_setup_main(argc, argv); }
