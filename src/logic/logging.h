#pragma once
// Process-wide diagnostic log on standard error, level INFO, one line a record:
// "<time> - <module> - <LEVEL> - <message>". Each module logs under its own
// category (Q_LOGGING_CATEGORY with the module's name).
namespace tarvalo {
void install_log_handler();
}
