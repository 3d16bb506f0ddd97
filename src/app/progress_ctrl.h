#pragma once
// A progress bar with the range and position rules of the platform the design comes from.

#include <cstdint>

namespace vorn::app {

class DialogHost;

class CProgressCtrl {
 public:
  // The bar is control id of host's window; a null host unbinds it.
  void Attach(DialogHost* host, int id = 0);
  bool IsBound() const { return m_pHost != nullptr; }

  void SetRange32(std::int32_t lower, std::int32_t upper);
  // The position is kept within the range: a value past the end shows a full bar.
  void SetPos(std::int32_t position);
  std::int32_t GetPos() const { return m_Pos; }
  std::int32_t Lower() const { return m_Lower; }
  std::int32_t Upper() const { return m_Upper; }

 private:
  void Show();

  DialogHost* m_pHost = nullptr;
  int m_nID = 0;
  std::int32_t m_Lower = 0;
  std::int32_t m_Upper = 100;
  std::int32_t m_Pos = 0;
};

}  // namespace vorn::app
