#pragma once

#include <cstddef>
#include <functional>

namespace movara {

// Runs `travail` on a new thread with the given stack size and waits for it.
// false when the thread could not be created or the work threw.
bool executer_avec_pile(std::size_t taille_pile, const std::function<void()>& travail);

}  // namespace movara
