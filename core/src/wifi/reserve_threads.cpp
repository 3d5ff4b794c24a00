#include "wifi/reserve_threads.hpp"

#include <chrono>
#include <utility>

#include "reseau/socket.hpp"

namespace movara::wifi {

ReserveThreads::ReserveThreads(std::size_t taille_pile, std::size_t threads_max, int inactivite_ms)
    : m_taille_pile(taille_pile), m_threads_max(threads_max), m_inactivite_ms(inactivite_ms) {}

bool ReserveThreads::confier(std::function<void()> tache) {
  {
    std::unique_lock garde(m_verrou);
    if (m_fin) return false;
    // An idle thread not yet promised a task takes it; so does a running thread once the
    // thread count is at its cap.
    if (m_inactifs > m_taches.size() || m_threads >= m_threads_max) {
      m_taches.push_back(std::move(tache));
      // Woken after the lock is released, so that it does not wait for it at once.
      garde.unlock();
      m_condition.notify_one();
      return true;
    }
    ++m_threads;
  }
  bool lance = false;
  try {
    lance = reseau::lancer_thread_detache(
        m_taille_pile, [moi = shared_from_this(), t = std::move(tache)]() mutable { moi->boucle(std::move(t)); });
  } catch (...) {
  }
  if (lance) return true;
  std::lock_guard garde(m_verrou);
  --m_threads;
  return false;
}

void ReserveThreads::boucle(std::function<void()> premiere) {
  auto tache = std::move(premiere);
  for (;;) {
    try {
      tache();
    } catch (...) {
    }
    tache = nullptr;
    std::unique_lock garde(m_verrou);
    ++m_inactifs;
    const bool prise = m_condition.wait_for(garde, std::chrono::milliseconds(m_inactivite_ms),
                                            [&] { return !m_taches.empty() || m_fin; });
    --m_inactifs;
    if (!prise || m_taches.empty()) {
      --m_threads;
      return;
    }
    tache = std::move(m_taches.front());
    m_taches.pop_front();
  }
}

void ReserveThreads::terminer() {
  std::lock_guard garde(m_verrou);
  m_fin = true;
  m_condition.notify_all();
}

}  // namespace movara::wifi
