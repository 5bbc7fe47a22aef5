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

// Whether the locale asks for English, in gettext's order: LANGUAGE's list where it is set (the
// first entry that is English or Chinese decides; none of them: Chinese), else the first set of
// LC_ALL, LC_MESSAGES and LANG (English where it starts with "en"; C and POSIX are Chinese, the
// texts as written). Null or empty values count as unset.
bool WantsEnglish(const char* language, const char* lcAll, const char* lcMessages,
                  const char* lang = nullptr);
// The same from the process's environment.
bool EnvironmentWantsEnglish();

// The translators of a running program: while alive, every text the program shows is in the
// locale's language.
class Translations {
public:
    // Installs the English catalogue into `app` when `english`, and Qt's own texts in the same
    // language where the system has them.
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
