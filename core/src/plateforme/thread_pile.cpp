/*
 * Runs a piece of work on a fresh thread with a chosen stack size, blocks until that thread ends,
 * and reports the outcome as a bool. The work and its outcome travel together in a Tache on the
 * caller's stack. The Tache is passed to the platform's thread entry point as a void pointer, and
 * executer_tache runs the work and records whether it returned normally.
 */
#include "plateforme/thread_pile.hpp"

#include <exception>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace movara {

namespace {

struct Tache {
  const std::function<void()>* travail;
  bool reussi = false;
};

// Only exceptions derived from std::exception are caught here and turned into a false outcome.
void executer_tache(Tache* tache) {
  try {
    (*tache->travail)();
    tache->reussi = true;
  } catch (const std::exception&) {
    tache->reussi = false;
  }
}

}  // namespace

bool executer_avec_pile(std::size_t taille_pile, const std::function<void()>& travail) {
  // The Tache may live on this stack because each path that starts the thread waits for it before
  // returning.
  Tache tache{&travail};
#ifdef _WIN32
  auto point_entree = [](void* donnees) -> unsigned {
    executer_tache(static_cast<Tache*>(donnees));
    return 0;
  };
  // With this flag the size is the stack's reserved address space, not its committed memory.
  auto poignee = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(taille_pile), point_entree,
                                                         &tache, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (poignee == nullptr) return false;
  WaitForSingleObject(poignee, INFINITE);
  CloseHandle(poignee);
#else
  pthread_attr_t attributs;
  if (pthread_attr_init(&attributs) != 0) return false;
  pthread_attr_setstacksize(&attributs, taille_pile);
  pthread_t thread;
  auto point_entree = [](void* donnees) -> void* {
    executer_tache(static_cast<Tache*>(donnees));
    return nullptr;
  };
  const int erreur = pthread_create(&thread, &attributs, point_entree, &tache);
  pthread_attr_destroy(&attributs);
  if (erreur != 0) return false;
  pthread_join(thread, nullptr);
#endif
  return tache.reussi;
}

}  // namespace movara
