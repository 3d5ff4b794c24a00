#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace movara::wifi {

// Threads kept for the connections: a connection is handed to a thread left idle by an earlier
// one, and a new thread starts only when none is idle. Starting a thread costs more than
// serving a small request, so reusing them is what keeps short connections cheap; a slow
// client still holds its own thread and never delays the others. An idle thread ends after
// `inactivite_ms`, or at once when the reserve ends. Shared by the accept loop and its threads
// (each holds the reserve alive while it runs).
class ReserveThreads : public std::enable_shared_from_this<ReserveThreads> {
 public:
  ReserveThreads(std::size_t taille_pile, std::size_t threads_max, int inactivite_ms);

  // Runs `tache` on an idle thread, or on a new one while fewer than `threads_max` exist, or
  // else as soon as a running one finishes. False when no thread could start and none is
  // running (the task is then dropped), or once the reserve has ended.
  bool confier(std::function<void()> tache);
  // Idle threads end now and later ones when they finish; tasks not yet taken still run.
  void terminer();

 private:
  void boucle(std::function<void()> premiere);

  const std::size_t m_taille_pile;
  const std::size_t m_threads_max;
  const int m_inactivite_ms;
  std::mutex m_verrou;
  std::condition_variable m_condition;
  std::deque<std::function<void()>> m_taches;
  std::size_t m_threads = 0;
  std::size_t m_inactifs = 0;
  bool m_fin = false;
};

}  // namespace movara::wifi
