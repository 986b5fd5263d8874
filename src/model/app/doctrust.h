#pragma once
// Whether the open document may read its data. A document someone handed on can name
// any database, file or server, and every driver brings its own ways to reach beyond
// them; so in the designer a document reads nothing until the user trusts it: it lies
// in a trusted folder, it is a sample of the program, or the user trusted these very
// bytes before (enabled its data, or saved it from the designer). Batch runs always
// read: running a document with -act is the user's choice.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The designer's one line about an inert document.
extern const char kDataTurnedOff[];

// Whether documents read from now on must be trusted before they read data (the
// designer turns it on; batch runs and tests without a window leave it off).
void SetTrustRequired(bool required);
bool TrustRequired();

// The folders of option "TrustedFolders" ("[General]", absolute folders separated by
// ":"), as written; relative entries are ignored.
QStringList TrustedFolders();
// The samples that come with the program: the installed ones, and the checkout's for
// the programs of its build folder.
QStringList SampleFolders();
// Where the trusted documents are recorded, beside the settings file.
QString TrustRecordPath();

// Whether `path` (an existing file) may read its data without asking: in or below a
// trusted folder or a samples folder, judged by its real path, or recorded with the
// same bytes as `bytes`, what was read of it (none: only the folders count). A
// document is judged by the bytes it is made from, never by another read of its file,
// which may find bytes swapped in since.
bool IsDocumentTrusted(const QString& path, const std::optional<QByteArray>& bytes);
// The same for the bytes the file has now, read once.
bool IsDocumentTrusted(const QString& path);
// Records the file `path` as holding `bytes`, which the program read from it or wrote
// there; false when that failed.
bool RecordDocumentTrust(const QString& path, const QByteArray& bytes);

// The data state of the open document. A new document is the user's own and reads.
void SetDocumentDataEnabled(bool enabled);
// Decides the state for the document read from `path` as `bytes` (unset when its file
// could not be read), when trust is required; they are the open document's bytes.
void DecideDocumentData(const QString& path, const std::optional<QByteArray>& bytes);
// The open document was saved to `path` as `bytes`: they are its bytes from now on,
// and, when trust is required, recorded (what the user saves is the user's own).
void DocumentSaved(const QString& path, const QByteArray& bytes);
// Records the open document's bytes, as read or last saved, for `path`; records
// nothing, and is false, when they were not read from or saved to that file. Enabling
// trusts what the user saw, not what another program may have put in the file since.
bool RecordOpenDocumentTrust(const QString& path);
// Counts the decisions, so that a bar the user closed comes back for the next document.
int DocumentDataDecisions();

// The gate every road that reads data consults: true unless the open document is
// inert (batch runs always read).
bool DataReadsAllowed();
