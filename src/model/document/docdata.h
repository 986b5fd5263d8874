#pragma once
// Turning on the data of an inert document, as the user asks for it.

// Records the document's file as trusted with the bytes it was read from or last saved
// as (a file changed since stays untrusted, though its data reads this session), turns
// its data on and reads it as opening a trusted document does: each sheet's data
// source connects and runs its query, the views load, the pick lists fill, the page is
// built anew.
void EnableDocumentData();
