// The commands of nvpb, one function each, grouped in files by concern.
// Each opens the book through the book service (locked as the editor locks
// it), does its work and answers with an exit status; data goes to standard
// output, messages to standard error.
#pragma once

#include "Session.h"

namespace nvpb {

// RecordCommands.cpp: reading and changing entries and groups.
int List(Session& s);
int Show(Session& s);
int Add(Session& s);
int Modify(Session& s);
int Delete(Session& s);
int Group(Session& s);

// TransferCommands.cpp: contacts in and out of delimited text and vCard files.
int Import(Session& s);
int Export(Session& s);

// BookCommands.cpp: the book as a whole.
int Create(Session& s);
int Check(Session& s);
int Convert(Session& s);
int Compact(Session& s);

}  // namespace nvpb
