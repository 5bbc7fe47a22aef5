#include "ui/translation.h"

#include "lang/catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstdlib>

namespace zarvo {

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

bool IsEnglish(std::string_view locale) {
    return locale.starts_with("en");
}

bool IsChinese(std::string_view locale) {
    return locale.starts_with("zh");
}

// The C and POSIX locales, with or without a codeset ("C.UTF-8"): the texts as written.
bool IsPlainLocale(std::string_view locale) {
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    return name == "C" || name == "POSIX";
}

}  // namespace

bool WantsEnglish(const char* language, const char* lcAll, const char* lcMessages,
                  const char* lang) {
    // The locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that is set.
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    // LANGUAGE is a list of languages in order of preference; as in gettext, a language without
    // a catalogue gives way to the next one. It comes first also under the C locale, which many
    // sessions and consoles set (LANG=C.UTF-8) beside a LANGUAGE of the user's choice.
    if (IsSet(language)) {
        std::string_view list(language);
        while (!list.empty()) {
            const std::size_t end = list.find(':');
            const std::string_view entry = list.substr(0, end);
            if (IsEnglish(entry)) {
                return true;
            }
            if (IsChinese(entry)) {
                return false;
            }
            list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        }
        return false;  // no language of the list has texts: they stay as written
    }
    // C and POSIX ask for the texts as written.
    return IsSet(locale) && !IsPlainLocale(locale) && IsEnglish(locale);
}

bool EnvironmentWantsEnglish() {
    return WantsEnglish(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                        std::getenv("LANG"));
}

Translations::Translations(QCoreApplication& app, bool english) : m_app(app) {
    if (english) {
        // Embedded by the build (src/lang).
        m_installed =
            m_zarvo.load(QString::fromUtf8(kEnglishCatalogue)) && m_app.installTranslator(&m_zarvo);
    }
    // Qt's own texts (box buttons, the file dialog, the edits' context menus) from the system's
    // Qt translations, in the interface's language.
    m_qtBaseInstalled =
        m_qtBase.load(english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        m_app.installTranslator(&m_qtBase);
}

Translations::~Translations() {
    if (m_qtBaseInstalled) {
        m_app.removeTranslator(&m_qtBase);
    }
    if (m_installed) {
        m_app.removeTranslator(&m_zarvo);
    }
}

QString Translated(const TrText& text) {
    // Qt fills %n itself, in the plural form the count asks for.
    const int count = text.count ? static_cast<int>(*text.count) : -1;
    const QString pattern =
        text.context.empty()
            ? QString::fromStdString(text.count ? TrText::FillCount(text.pattern, *text.count)
                                                : text.pattern)
            : QCoreApplication::translate(text.context.c_str(), text.pattern.c_str(), nullptr,
                                          count);
    if (text.args.empty()) {
        return pattern;
    }
    return QString::fromStdString(
        TrText::Fill(pattern.toStdString(), text.args.size(),
                     [&text](std::size_t k) { return Translated(text.args[k]).toStdString(); }));
}

QString Translated(const char* context, std::string_view source) {
    const std::string key(source);
    return QCoreApplication::translate(context, key.c_str());
}

}  // namespace zarvo
