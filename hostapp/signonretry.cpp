/*
 * Asks for the texts and loads with them, over and over, until a load succeeds or the user
 * cancels; a refused round's texts prefill the next one.
 */
#include "hostapp/signonretry.h"

std::optional<SignOn> SignOnRetry::run(SignOn prefilled) const
{
    for (;;) {
        std::optional<SignOn> chosen = ask(prefilled);
        prefilled.password.fill(QChar(u'\0'));
        prefilled.password.clear();
        if (!chosen)
            return std::nullopt;
        try {
            load(*chosen);
            return chosen;
        } catch (...) {
            showError();
        }
        prefilled = *chosen;
        prefilled.password.fill(QChar(u'\0'));
        prefilled.password.clear();
        chosen->password.fill(QChar(u'\0'));
    }
}
