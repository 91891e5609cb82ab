// Faults that the processor or the system reports (an access violation, a
// stack overflow, a division by zero...) end in the same error report as a
// raised Exception.
#pragma once

void InstallFaultReport();
