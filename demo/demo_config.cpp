// Fault names, the built-in demo account and the INI file reader.

// SimpleIni is used header-only on UTF-8 text (the build defines SI_NO_CONVERSION).
#include <SimpleIni.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

#include "demo/demo_service.h"
#include "demo/setting_values.h"

namespace zarvo::demo {

namespace {

// ParseFault scans this table from the top. The size is written out, so a new fault needs both a
// row and a higher count: a surplus row does not compile, and a count that is too high leaves an
// entry with an empty name, which an empty fault setting would then match.
constexpr std::array<std::pair<Fault, std::string_view>, 13> kFaultNames{{
    {Fault::None, "none"},
    {Fault::EmptyBody, "empty"},
    {Fault::CutShort, "cut"},
    {Fault::NonXml, "nonxml"},
    {Fault::Gb18030, "gb18030"},
    {Fault::Silent, "silent"},
    {Fault::Oversized, "oversized"},
    {Fault::Trickle, "trickle"},
    {Fault::Endless, "endless"},
    {Fault::HugeHeader, "hugeheader"},
    {Fault::BadChunked, "badchunked"},
    {Fault::Reset, "reset"},
    {Fault::Flapping, "flapping"},
}};

constexpr std::string_view kServiceSection = "service";
// The trailing blank is part of the prefix, so "accounts" or a bare "account" does not count as an
// account section.
constexpr std::string_view kAccountSectionStart = "account ";
constexpr std::string_view kTaskKeyStart = "task.";

// Section and key names are matched case-sensitively, because task ids are.
using Ini = CSimpleIniCaseA;

// Thrown inside the reader; LoadDemoConfig turns it into its error message.
class ConfigProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Takes the list by value because sorting reorders it. The names are copied into strings, as the
// entries only point into memory owned by the Ini object.
std::vector<std::string> NamesInFileOrder(Ini::TNamesDepend names) {
    names.sort(Ini::Entry::LoadOrder());
    std::vector<std::string> ordered;
    for (const Ini::Entry& entry : names) {
        ordered.emplace_back(entry.pItem);
    }
    return ordered;
}

std::vector<std::string> SectionsInFileOrder(const Ini& ini) {
    Ini::TNamesDepend sections;
    ini.GetAllSections(sections);
    return NamesInFileOrder(std::move(sections));
}

// A section that does not exist gives an empty list. With multi-key loading a repeated key is
// still listed once here, so it takes SingleValue to notice the repetition.
std::vector<std::string> KeysInFileOrder(const Ini& ini, const std::string& section) {
    Ini::TNamesDepend keys;
    ini.GetAllKeys(section.c_str(), keys);
    return NamesInFileOrder(std::move(keys));
}

// The single value of a key; a key given twice in one section is a mistake worth reporting,
// since only one of the two could take effect.
std::string SingleValue(const Ini& ini, const std::string& section, const std::string& key) {
    Ini::TNamesDepend values;
    ini.GetAllValues(section.c_str(), key.c_str(), values);
    if (values.size() > 1) {
        throw ConfigProblem("[" + section + "] sets " + key + " more than once");
    }
    // A missing key and a key without a value both come back as an empty string, so callers that
    // must tell them apart have to go by the key list instead.
    return values.empty() ? std::string{} : std::string(TrimBlanks(values.front().pItem));
}

// The error repeats the text as it was read along with both bounds, so every numeric setting gets
// a full message from this one place.
int IntValue(const Ini& ini, const std::string& section, const std::string& key, int low,
             int high) {
    const std::string text = SingleValue(ini, section, key);
    const auto value = ParseIntInRange(text, low, high);
    if (!value) {
        throw ConfigProblem("[" + section + "] " + key + " = \"" + text +
                            "\" is not a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high));
    }
    return *value;
}

// Walks the keys that are present rather than asking for each known one. Settings the file leaves
// out therefore keep their DemoConfig defaults, a missing [service] section is accepted, and a
// misspelt key is noticed.
void ReadServiceSection(const Ini& ini, DemoConfig& config) {
    const std::string section(kServiceSection);
    for (const std::string& key : KeysInFileOrder(ini, section)) {
        if (key == "port") {
            // 0 is allowed and lets the system pick a free port when the service binds.
            config.port = IntValue(ini, section, key, 0, kMaxPort);
        } else if (key == "prefix") {
            const std::string text = SingleValue(ini, section, key);
            const auto prefix = NormalizePrefix(text);
            if (!prefix) {
                throw ConfigProblem("[service] prefix = \"" + text + "\" is not a path prefix");
            }
            config.prefix = *prefix;
        } else if (key == "delay_ms") {
            config.delayMs = IntValue(ini, section, key, 0, kMaxDelayMs);
        } else if (key == "fault") {
            const std::string text = SingleValue(ini, section, key);
            const auto fault = ParseFault(text);
            if (!fault) {
                throw ConfigProblem("[service] fault = \"" + text + "\" is not one of " +
                                    std::string(kFaultNameList));
            }
            config.fault = *fault;
        } else if (key == "trickle_ms") {
            // The lower bound is 1, not 0, so that a trickled document from a configured service
            // pauses before each byte.
            config.trickleIntervalMs = IntValue(ini, section, key, 1, kMaxDelayMs);
        } else if (key == "report_rows") {
            config.reportRows = IntValue(ini, section, key, 0, kMaxReportRows);
        } else if (key == "large_tasks") {
            // 0 keeps the tasks of each account; a positive count makes all accounts share one
            // generated list.
            config.largeTaskCount = IntValue(ini, section, key, 0, kMaxLargeTaskCount);
        } else {
            throw ConfigProblem("[service] has an unknown key " + key);
        }
    }
}

// Ids separated by commas and/or blanks, e.g. "10002, 10007".
std::vector<std::string> SplitIdList(std::string_view text) {
    // For "10002, 10007" the first separator is at 5, giving "10002" and start 6. The blank at 6
    // makes end equal to start, so nothing is added. From 7 no separator is left, end becomes the
    // size 12 and "10007" is added.
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < text.size()) {
        // find_first_of returns npos for the last id; the minimum turns that into the end of the
        // text, and start = end + 1 then ends the loop.
        const auto end = std::min(text.find_first_of(", \t", start), text.size());
        if (end > start) {
            ids.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return ids;
}

// Sets flag on each listed task; listing an id the account does not have is reported.
void MarkListedTasks(DemoAccount& account, const std::string& listKey, std::string_view ids,
                     bool DemoTask::*flag) {
    for (const std::string& id : SplitIdList(ids)) {
        // At most one task can match: two task keys with the same id in a section are the same key
        // given twice, which SingleValue has already refused.
        const auto task = std::ranges::find(account.tasks, id, &DemoTask::id);
        if (task == account.tasks.end()) {
            throw ConfigProblem("[account " + account.user + "] " + listKey + " names task " + id +
                                ", which has no task." + id + " key");
        }
        (*task).*flag = true;
    }
}

// Reads in two passes. The id lists are only stored while the keys are walked and are applied once
// all tasks are known, so "failing" may stand above the task keys it refers to.
DemoAccount ReadAccountSection(const Ini& ini, const std::string& section, std::string user) {
    DemoAccount account{std::move(user), {}, {}};
    // Records that the key was there, not that it had a value: an empty password is accepted, a
    // missing key is not.
    bool hasPassword = false;
    std::string failingIds;
    std::string brokenReportIds;
    for (const std::string& key : KeysInFileOrder(ini, section)) {
        if (key == "password") {
            account.password = SingleValue(ini, section, key);
            hasPassword = true;
        } else if (key == "failing") {
            failingIds = SingleValue(ini, section, key);
        } else if (key == "broken_reports") {
            brokenReportIds = SingleValue(ini, section, key);
        } else if (key == "fault") {
            const std::string text = SingleValue(ini, section, key);
            // The field is itself optional and stays empty if the key is absent, which leaves the
            // account with the service-wide fault.
            account.fault = ParseFault(text);
            if (!account.fault) {
                throw ConfigProblem("[" + section + "] fault = \"" + text + "\" is not one of " +
                                    std::string(kFaultNameList));
            }
        } else if (key.starts_with(kTaskKeyStart) && key.size() > kTaskKeyStart.size()) {
            // "task.10001" gives the id "10001". A bare "task." has no id and ends up as an
            // unknown key. Tasks keep the order they have in the file.
            account.tasks.push_back(
                DemoTask{key.substr(kTaskKeyStart.size()), SingleValue(ini, section, key)});
        } else {
            throw ConfigProblem("[" + section + "] has an unknown key " + key);
        }
    }
    if (!hasPassword) {
        throw ConfigProblem("[" + section + "] has no password key");
    }
    MarkListedTasks(account, "failing", failingIds, &DemoTask::failing);
    MarkListedTasks(account, "broken_reports", brokenReportIds, &DemoTask::brokenReport);
    return account;
}

// "account demo" gives "demo"; anything else is not an account section.
std::optional<std::string> AccountUserOfSection(std::string_view section) {
    if (!section.starts_with(kAccountSectionStart)) {
        return std::nullopt;
    }
    // A name made up of blanks gives an empty string instead of nullopt; ReadAccounts refuses
    // both.
    return std::string(TrimBlanks(section.substr(kAccountSectionStart.size())));
}

void ReadAccounts(const Ini& ini, DemoConfig& config) {
    std::set<std::string> users;
    for (const std::string& section : SectionsInFileOrder(ini)) {
        if (section == kServiceSection) {
            continue;
        }
        // SimpleIni files keys that stand before the first section header under an empty section
        // name. Without this check they would be reported as an unknown section with no name.
        if (section.empty()) {
            if (!KeysInFileOrder(ini, section).empty()) {
                throw ConfigProblem("settings must come after a [section] line");
            }
            continue;
        }
        const auto user = AccountUserOfSection(section);
        if (!user || user->empty()) {
            throw ConfigProblem("unknown section [" + section +
                                "]; expected [service] or [account NAME]");
        }
        // Basic authentication splits at the first ':', so such a user could never log in.
        if (user->find(':') != std::string::npos) {
            throw ConfigProblem("[" + section + "]: a user name cannot contain ':'");
        }
        // Headers that differ only in the number of blanks before the name are separate sections
        // to SimpleIni but trim to the same user, so the trimmed name is what has to be unique.
        if (!users.insert(*user).second) {
            throw ConfigProblem("account " + *user + " is defined twice");
        }
        config.accounts.push_back(ReadAccountSection(ini, section, *user));
    }
    // Without an account every document request would be refused, so such a file is an error.
    if (config.accounts.empty()) {
        throw ConfigProblem("no [account NAME] section");
    }
}

// Both options affect how the text is parsed and so must be set before LoadFile.
void LoadIniFile(const std::string& path, Ini& ini) {
    ini.SetUnicode(true);
    ini.SetMultiKey(true);  // keep repeated keys so SingleValue can report them
    const SI_Error result = ini.LoadFile(path.c_str());
    // SI_FILE is negative too, so it has to be tested before the general check; it is the case
    // where errno tells the cause.
    if (result == SI_FILE) {
        throw ConfigProblem(std::string("cannot read the file: ") + std::strerror(errno));
    }
    if (result < 0) {
        throw ConfigProblem("cannot parse the file");
    }
}

}  // namespace

// The comparison is exact, so "Cut" is not found. "none" gives Fault::None, which differs from
// nullopt: for an account it switches off a service-wide fault.
std::optional<Fault> ParseFault(std::string_view name) {
    for (const auto& [fault, faultName] : kFaultNames) {
        if (faultName == name) {
            return fault;
        }
    }
    return std::nullopt;
}

DemoConfig DefaultDemoConfig() {
    DemoAccount account{"demo", "demo123", {}};
    account.tasks = {
        {"10001", "公司首页"},           {"10002", "用户登录接口", true}, {"10003", "支付网关"},
        {"10004", "商品搜索"},           {"10005", "订单查询接口"},       {"10006", "帮助中心"},
        {"10007", "图片存储服务", true}, {"10008", "移动端 API"},         {"10009", "会员积分系统"},
        {"10010", "客服在线聊天"},       {"10011", "售后 & 退款"},        {"10012", "物流跟踪"},
    };
    // A second account with tasks of its own, for monitoring two accounts side by side.
    DemoAccount second{"demo2", "demo456", {}};
    second.tasks = {
        {"30001", "博客首页"},
        {"30002", "邮件网关", true},
        {"30003", "文件下载"},
        {"30004", "统计接口"},
    };
    // Everything but the accounts keeps the defaults of DemoConfig.
    DemoConfig config;
    config.accounts.push_back(std::move(account));
    config.accounts.push_back(std::move(second));
    return config;
}

// Gives either a complete configuration or nothing, as the partly filled one is local to the try
// block. The error text is written only on failure and may be null. Exceptions other than
// ConfigProblem, such as running out of memory, pass through to the caller.
std::optional<DemoConfig> LoadDemoConfig(const std::string& path, std::string* error) {
    try {
        Ini ini;
        LoadIniFile(path, ini);
        DemoConfig config;
        ReadServiceSection(ini, config);
        ReadAccounts(ini, config);
        return config;
    } catch (const ConfigProblem& problem) {
        if (error != nullptr) {
            *error = path + ": " + problem.what();
        }
        return std::nullopt;
    }
}

}  // namespace zarvo::demo
