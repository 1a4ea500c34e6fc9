#pragma once
// What engine start-up needs of the packed-asset layer (src/assets).

// Forgets the program-wide batch of child loads.
void ResetChildLoads();
// Empties the table of loaded cat files that slots share.
void ClearCatShareTable();
