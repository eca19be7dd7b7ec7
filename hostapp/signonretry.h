#pragma once

#include "hostapp/signon.h"

#include <functional>
#include <optional>

// Signing on until it works or the user gives up: a wrong password or any
// other sign-on error shows its message and brings "Iniciar sesión" back
// with what the user typed, instead of ending the program.
struct SignOnRetry
{
    // Shows the dialog over the texts; nullopt when the user cancels.
    std::function<std::optional<SignOn>(const SignOn &prefilled)> ask;
    // Signs on and loads with the texts; throws to refuse.
    std::function<void(const SignOn &signOn)> load;
    // Shows the message of the exception being handled (inside a catch).
    std::function<void()> showError;

    // The texts that signed on, or nullopt when the user cancelled. The
    // dialog comes back with every text but the password, which is asked
    // again: the usual cause is that it was wrong.
    std::optional<SignOn> run(SignOn prefilled) const;
};
