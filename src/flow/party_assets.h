#pragma once
// Loading what the party needs before a stage: each member's voice bank
// (kept resident) and the character files of its forms.
class CTask;

// Member 0, and member 1 when the party has two: the voice bank of its
// normal form through `task`, then the files of its normal form and of its
// second form, each from a request filled from the member's build. A
// member without an id name (a cleared party) is skipped; without a
// character resource store no files are requested.
void LoadPartyAssets(CTask* task);
