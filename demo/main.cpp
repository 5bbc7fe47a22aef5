// zarvo-demo: runs the demo service from the command line until SIGINT or SIGTERM.

#include <signal.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_service.h"
#include "demo/setting_values.h"

namespace {

using zarvo::demo::DemoConfig;
using zarvo::demo::Fault;

// Statuses a calling script can tell apart: 0 also covers --help, 1 means start() returned false,
// and 2 covers a bad command line or an unusable config file.
constexpr int kExitOk = 0;
constexpr int kExitCannotServe = 1;
constexpr int kExitBadUsage = 2;
// Applies only without --config. A config file that names no port keeps DemoConfig's 0 and so gets
// a free one, unless --port is given.
constexpr int kDefaultPort = 8080;

// The default port, the fault names and the logins are plain text here, so a change to
// kDefaultPort, ParseFault or DefaultDemoConfig has to be repeated in it.
constexpr char kUsage[] =
    "Usage: zarvo-demo [OPTION]...\n"
    "Serves demo website-monitoring accounts on 127.0.0.1 so that Zarvo can be tried\n"
    "without a real account. Log in as demo / demo123 (or the second account,\n"
    "demo2 / demo456) unless the config says otherwise.\n"
    "\n"
    "  --config FILE       read the service settings and accounts from an INI file\n"
    "  --port N            port to listen on; 0 picks a free one (default 8080)\n"
    "  --prefix P          path before /site/..., e.g. /api (default none)\n"
    "  --delay MS          wait MS milliseconds before answering each request\n"
    "  --fault MODE        misbehave: none, empty, cut, nonxml, gb18030, silent,\n"
    "                      oversized, trickle, endless, hugeheader, badchunked,\n"
    "                      reset or flapping\n"
    "  --trickle-ms MS     pause before each byte of the trickle fault (default 1000)\n"
    "  --large N           list N generated tasks instead of the account's own\n"
    "  --report-rows N     daily rows in each report (default 30)\n"
    "  --help              show this help and exit\n"
    "\n"
    "Options given here override the config file. Once listening, prints one line\n"
    "\"zarvo-demo listening on URL\" and serves until interrupted.\n";

// Settings given on the command line; empty ones leave the config as it is.
struct Options {
    // Being optional separates a value that was not given from one that is zero or empty, so
    // --port 0 or --prefix / can still override the config file.
    std::optional<std::string> configPath;
    std::optional<int> port;
    std::optional<std::string> prefix;
    std::optional<int> delayMs;
    std::optional<Fault> fault;
    std::optional<int> largeTaskCount;
    std::optional<int> reportRows;
    std::optional<int> trickleIntervalMs;
    bool showHelp = false;
};

// Thrown for unusable command lines; main prints it and exits with kExitBadUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown for config files that cannot be used; also exits with kExitBadUsage.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both bounds are allowed values. With 0 and 65535, "70000" is refused with a message naming the
// option, the range and the text as given.
int IntOption(std::string_view option, const std::string& value, int low, int high) {
    const auto number = zarvo::demo::ParseIntInRange(value, low, high);
    if (!number) {
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + value + "\"");
    }
    return *number;
}

// Values are checked here, before a config file is read. A repeated option overwrites the earlier
// one: --port 81 --port 82 leaves 82.
void ApplyOption(Options& options, std::string_view option, const std::string& value) {
    using namespace zarvo::demo;
    if (option == "--config") {
        options.configPath = value;
    } else if (option == "--port") {
        options.port = IntOption(option, value, 0, kMaxPort);
    } else if (option == "--prefix") {
        // An empty result is still a value and means no prefix; only nullopt means the text was
        // refused.
        options.prefix = NormalizePrefix(value);
        if (!options.prefix) {
            throw UsageError("--prefix \"" + value + "\" is not a path prefix");
        }
    } else if (option == "--delay") {
        options.delayMs = IntOption(option, value, 0, kMaxDelayMs);
    } else if (option == "--fault") {
        options.fault = ParseFault(value);
        if (!options.fault) {
            throw UsageError("--fault must be one of " + std::string(kFaultNameList));
        }
    } else if (option == "--large") {
        options.largeTaskCount = IntOption(option, value, 0, kMaxLargeTaskCount);
    } else if (option == "--trickle-ms") {
        options.trickleIntervalMs = IntOption(option, value, 1, kMaxDelayMs);
    } else if (option == "--report-rows") {
        options.reportRows = IntOption(option, value, 0, kMaxReportRows);
    } else {
        throw UsageError("unknown option " + std::string(option));
    }
}

// Each name here needs a branch in ApplyOption, and each branch there needs its name here:
// ParseOptions rejects a name missing from this list before ApplyOption sees it.
constexpr std::array<std::string_view, 8> kValueOptions{"--config",      "--port",      "--prefix",
                                                        "--delay",       "--fault",     "--large",
                                                        "--report-rows", "--trickle-ms"};

bool IsValueOption(std::string_view name) {
    return std::ranges::find(kValueOptions, name) != kValueOptions.end();
}

// Accepts "--name value" and "--name=value".
Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Parsing goes on after --help, so a bad argument behind it still ends in a UsageError
        // instead of the help text.
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
            continue;
        }
        // Only the first '=' separates, so --config=a=b.ini gives the path a=b.ini. Without one,
        // find returns npos and substr keeps the whole argument as the name.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (!IsValueOption(name)) {
            throw UsageError(argument.starts_with("-") ? "unknown option " + name
                                                       : "unexpected argument " + argument);
        }
        if (equals != std::string::npos) {
            ApplyOption(options, name, argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // Steps past the value so that the loop does not read it as an option. A leading dash
            // makes no difference: in --port --help the second word is taken as the port and
            // refused.
            ApplyOption(options, name, arguments[++i]);
        } else {
            throw UsageError(name + " needs a value");
        }
    }
    return options;
}

DemoConfig BaseConfig(const Options& options) {
    if (!options.configPath) {
        DemoConfig config = zarvo::demo::DefaultDemoConfig();
        config.port = kDefaultPort;
        return config;
    }
    std::string error;
    auto config = zarvo::demo::LoadDemoConfig(*options.configPath, &error);
    if (!config) {
        throw ConfigError(error);
    }
    return *config;
}

// The order of options on the command line does not matter here, because they are merged after all
// are parsed. The accounts and rawText have no option and come from the base config unchanged.
DemoConfig EffectiveConfig(const Options& options) {
    DemoConfig config = BaseConfig(options);
    config.port = options.port.value_or(config.port);
    config.prefix = options.prefix.value_or(config.prefix);
    config.delayMs = options.delayMs.value_or(config.delayMs);
    config.fault = options.fault.value_or(config.fault);
    config.largeTaskCount = options.largeTaskCount.value_or(config.largeTaskCount);
    config.reportRows = options.reportRows.value_or(config.reportRows);
    config.trickleIntervalMs = options.trickleIntervalMs.value_or(config.trickleIntervalMs);
    return config;
}

// Blocked in every thread (the service's threads inherit the mask), so that the main thread
// can take them synchronously with sigwait instead of in an async handler.
sigset_t TerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The signals have to be blocked before this call, as Serve does. Either one ends the wait.
void WaitForTerminationSignal(const sigset_t& signals) {
    int received = 0;
    sigwait(&signals, &received);
}

int Serve(DemoConfig config) {
    const sigset_t signals = TerminationSignals();
    // Has to come before start() creates threads, since each takes over its creator's mask. A
    // signal that arrives before sigwait stays pending and ends the wait at once; unblocked, it
    // would end the process without stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const int requestedPort = config.port;
    zarvo::demo::DemoService service(std::move(config));
    if (!service.start()) {
        std::cerr << "zarvo-demo: cannot listen on 127.0.0.1 port " << requestedPort << "\n";
        return kExitCannotServe;
    }
    // Printed after start(), so with port 0 the URL holds the port actually chosen. std::endl
    // flushes, so a script reading through a pipe sees the line before the wait begins.
    std::cout << "zarvo-demo listening on " << service.baseUrl() << std::endl;
    WaitForTerminationSignal(signals);
    service.stop();
    return kExitOk;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.showHelp) {
            std::cout << kUsage;
            return kExitOk;
        }
        return Serve(EffectiveConfig(options));
    } catch (const UsageError& error) {
        std::cerr << "zarvo-demo: " << error.what() << "\n"
                  << "Try 'zarvo-demo --help' for more information.\n";
        return kExitBadUsage;
    } catch (const ConfigError& error) {
        std::cerr << "zarvo-demo: " << error.what() << "\n";
        return kExitBadUsage;
    }
}
