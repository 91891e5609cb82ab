// The start-up code's pass over pseudo-relocations, which patch references
// to data imported from a DLL. The program imports only functions, and it is
// linked with --disable-runtime-pseudo-reloc, so a data import would fail the
// link: the list is always empty, and the pass has nothing to do. Defining it
// here keeps the library's version, and the section walker behind it, out of
// the program.
extern "C" void _pei386_runtime_relocator() {}
