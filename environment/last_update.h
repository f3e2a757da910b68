#pragma once

// The date of the last finished update, value "LastUpdate" of the program
// key of the current user: the start-up rules read it, the download manager
// and the step machine record or clear it. Both open the key, creating it
// when missing, and do nothing when it cannot be opened or written.
void SaveLastUpdate();
void DeleteLastUpdate();
