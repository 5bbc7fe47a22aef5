// The note beside a service address field that the password goes unencrypted: shown while the
// field holds an http:// address of another machine (SendsPasswordInClear). Such an address keeps
// working; the note only says what it costs.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;

namespace zarvo {

// The note's text.
QString ClearPasswordText();

// A note for `field` named `objectName`, hidden until the field holds such an address, and
// following the field's text from now on. The caller places it (below the field).
QLabel* ClearPasswordNote(QLineEdit& field, const char* objectName);

}  // namespace zarvo
