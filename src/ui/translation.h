// The program's language: Chinese, the texts' source, or English from the embedded catalogue,
// as the locale asks. And the texts of the plain C++ libraries, translated where they are shown.
#pragma once

#include "text/tr_text.h"

#include <QString>
#include <QTranslator>

#include <string>
#include <string_view>

class QCoreApplication;

namespace zarvo {

// Whether the locale asks for English: the first entry of LANGUAGE, else LC_ALL, else
// LC_MESSAGES, the first of them set, starts with "en". Null or empty values count as unset.
bool WantsEnglish(const char* language, const char* lcAll, const char* lcMessages);
// The same from the process's environment.
bool EnvironmentWantsEnglish();

// The translators of a running program: while alive, every text the program shows is in the
// locale's language.
class Translations {
public:
    // Installs the English catalogue (and Qt's own, where present) into `app` when `english`.
    Translations(QCoreApplication& app, bool english);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

private:
    QCoreApplication& m_app;
    QTranslator m_zarvo;
    QTranslator m_qtBase;
    bool m_installed = false;
    bool m_qtBaseInstalled = false;
};

// `text` in the program's language, its arguments translated as well.
QString Translated(const TrText& text);
// A fixed text of the plain C++ libraries, marked there with ZARVO_TR_NOOP(context, …).
QString Translated(const char* context, std::string_view source);

}  // namespace zarvo
