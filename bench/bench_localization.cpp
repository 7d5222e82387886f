// Cost of one text lookup, which every view pays per text on every rebuild.
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace quillora;

namespace {

// Times `rounds` calls of `lookup` after one untimed call, then prints the mean cost of a call in
// microseconds.
void measure(const char* label, const std::function<QString()>& lookup)
{
    constexpr int rounds = 20000;
    lookup(); // the first lookup parses the table
    QElapsedTimer timer;
    timer.start();
    // Summing the result lengths and printing that sum modulo 10 gives every lookup's result a use
    // in the output.
    qsizetype sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink += lookup().size();
    // Nanoseconds become microseconds averaged over the rounds: 40,000,000 ns over 20,000 lookups
    // gives 2.00 us.
    const double micros = double(timer.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("%-48s %8.2f us per lookup (%lld)\n", label, micros, static_cast<long long>(sink % 10));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UserDefaults defaults;
    AppLocalization::Options options;
    options.preferredLanguages = QStringList{QStringLiteral("fr-CA"), QStringLiteral("en")};
    AppLocalization localization(defaults, options);
    // The static lookups below go through this shared instance, so its options and chosen language
    // apply to them.
    AppLocalization::setShared(&localization);

    measure("system (fr-CA preferred), translated text",
            [] { return AppLocalization::localizedString(QStringLiteral("Show Window Switcher")); });
    // Each measure makes one untimed lookup first, so the first lookup after this change is left
    // out of the timing.
    localization.setLanguage(AppLanguage::ChineseSimplified);
    measure("Chinese (Simplified) chosen, translated text",
            [] { return AppLocalization::localizedString(QStringLiteral("Show Window Switcher")); });
    measure("Chinese (Simplified) chosen, missing entry",
            [] { return AppLocalization::localizedString(QStringLiteral("No such text")); });
    measure("Chinese (Simplified) chosen, format with two numbers", [] {
        // The two numbers fill the format's two %lld placeholders.
        return AppLocalization::format(QStringLiteral("Step %lld of %lld"), {2, 6});
    });
    // Cleared before the last measure, so its lookups run with no shared instance set.
    AppLocalization::setShared(nullptr);
    measure("no shared instance (system preferences)",
            [] { return AppLocalization::localizedString(QStringLiteral("Quit")); });
    return 0;
}
