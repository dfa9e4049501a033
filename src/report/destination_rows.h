#pragma once

// Writes a report row per named destination (a bar and a hidden table of
// its delivery states), prints a console line per destination, then closes
// the table and the report.
void WriteDestinationRows();
