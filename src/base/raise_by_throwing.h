// The binding of RaiseError for mkpatch and the test programs (never the
// program's): the way out is taken as the program takes it, then the error
// is thrown, to be caught by reference.
#pragma once

// Called after the way-out list has run and before the error is thrown:
// the test programs check there that nothing of ours is left open, as it
// would be left in the program, which never unwinds. Null for nothing.
void SetAfterWayOut(void (*check)());
