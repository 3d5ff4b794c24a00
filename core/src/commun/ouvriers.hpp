/*
 * Worker pool. soumettre appends each job to one shared deque under m_verrou and wakes a single
 * thread. Each thread's boucle takes jobs from the front, in submission order, and runs them with
 * the lock released. Once arreter sets m_arret, new submissions are dropped, and the threads keep
 * taking jobs until the deque is empty before they return.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace movara {

// A few worker threads that run commands off the window's thread.
// Callable from any thread; arreter() finishes the queued work, then joins.
class Ouvriers {
 public:
  // The threads start in the constructor body, after every member, m_arret included, is
  // initialized.
  explicit Ouvriers(unsigned nombre) {
    for (unsigned i = 0; i < nombre; ++i) m_threads.emplace_back([this] { boucle(); });
  }
  ~Ouvriers() { arreter(); }
  Ouvriers(const Ouvriers&) = delete;
  Ouvriers& operator=(const Ouvriers&) = delete;

  void soumettre(std::function<void()> travail) {
    {
      std::lock_guard verrou(m_verrou);
      // A job submitted after the stop is discarded, and the caller is not told.
      if (m_arret) return;
      m_file.push_back(std::move(travail));
    }
    m_condition.notify_one();
  }

  void arreter() {
    {
      std::lock_guard verrou(m_verrou);
      m_arret = true;
    }
    m_condition.notify_all();
    for (auto& thread : m_threads) {
      // This check lets arreter run twice, once explicitly and once from the destructor, without
      // joining a thread a second time.
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void boucle() {
    for (;;) {
      std::function<void()> travail;
      {
        std::unique_lock verrou(m_verrou);
        m_condition.wait(verrou, [this] { return m_arret || !m_file.empty(); });
        // This is reached only when m_arret is set and the deque is empty, so queued work always
        // drains before the thread exits.
        if (m_file.empty()) return;
        travail = std::move(m_file.front());
        m_file.pop_front();
      }
      // The job runs outside the lock, so other workers can take jobs meanwhile.
      travail();
    }
  }

  std::mutex m_verrou;
  std::condition_variable m_condition;
  std::deque<std::function<void()>> m_file;
  std::vector<std::thread> m_threads;
  bool m_arret = false;
};

}  // namespace movara
