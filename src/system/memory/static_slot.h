#pragma once
// StaticSlot<T>: room for one object of T in static storage, built and
// destroyed when its owner says so rather than by the static initialisers
// (whose order across libraries is not defined). A namespace-scope slot is
// zero-initialised and has no constructor of its own, so it exists before
// any code runs; Get gives the same address for the whole run. Construct
// zeroes the bytes before T's constructor runs: constructors may leave the
// fields they do not set at zero.
//
// Threads: Construct and Destroy at start-up and shut-down only.
#include <cstring>
#include <new>

template <class T>
class StaticSlot {
 public:
  // The object's address; valid to use only between Construct and Destroy.
  T* Get() { return std::launder(reinterpret_cast<T*>(bytes_)); }
  // Builds the object once; a built slot is left as it is.
  void Construct() {
    if (built_) return;
    std::memset(bytes_, 0, sizeof bytes_);
    new (bytes_) T();
    built_ = true;
  }
  // Destroys a built object; an empty slot is left as it is.
  void Destroy() {
    if (!built_) return;
    built_ = false;
    Get()->~T();
  }
  bool IsBuilt() const { return built_; }

 private:
  alignas(T) unsigned char bytes_[sizeof(T)];
  bool built_;
};
