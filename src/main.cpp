/*
 * Program entry: hands the arguments to quillvane::run and returns its exit status.
 */
#include "src/lib.hpp"

int main(int argc, char** argv) { return quillvane::run(argc, argv); }
