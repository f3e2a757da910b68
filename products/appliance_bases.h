#pragma once

class TAplikacja;

// The kitchen products' update check: their program files, then the
// appliance databases below "AGD/" that the server lists in the index
// reply's section "zorvvantor_agd", each with a file list of its own. The
// product's DatabaseGroups is rebuilt with one group per database that has
// newer files. `pumpPerFile`: the first generation lets the window breathe
// after every listed file, not only after every database. True when there
// are program files or groups to update.
bool CheckApplianceUpdates(TAplikacja &product, bool pumpPerFile);
