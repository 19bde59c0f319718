#include "base/thread.h"

#include "base/main_thread.h"

namespace spoolhub {

TThread::~TThread() {
  if (FThread.joinable()) WaitFor();
}

void TThread::Start() {
  // Read before the thread exists: a self-owning object may be deleted by its
  // own thread before the constructor of std::thread has even returned here.
  const bool free_on_terminate = FFreeOnTerminate;
  std::thread thread(&TThread::Run, this, free_on_terminate);
  if (free_on_terminate)
    thread.detach();
  else
    FThread = std::move(thread);
}

void TThread::Run(TThread* ASelf, bool AFreeOnTerminate) {
  try {
    ASelf->Execute();
  } catch (...) {
    // Nothing may escape a thread; the body says what ended it.
    std::string descricao;
    try {
      descricao = DescreverExcecao(std::current_exception());
    } catch (...) {
      // Out of memory for the words: Falhou hears none.
    }
    ASelf->Falhou(descricao);
  }
  if (AFreeOnTerminate) {
    delete ASelf;
    return;
  }
  ASelf->FFinished.store(true);
  TMainThread::Notify();
}

void TThread::WaitFor() {
  if (!FThread.joinable()) return;
  // On the main thread the body may be waiting for a hand-over: serve them
  // until it is done. Elsewhere join alone waits.
  if (TMainThread::IsCurrent()) TMainThread::RunUntil([this] { return FFinished.load(); });
  FThread.join();
}

void TThread::Falhou(const std::string&) noexcept {}

void TThread::Synchronize(const std::function<void()>& AProc) { TMainThread::Synchronize(AProc); }

std::string DescreverExcecao(const std::exception_ptr& AExcecao) {
  try {
    std::rethrow_exception(AExcecao);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace spoolhub
