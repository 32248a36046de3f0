#pragma once
// knRange: an interval of the x axis, Start to End (x units as the data
// give them). A plain value class; 0.0 / 0.0 at first.
//
// Record: Double Start, Double End.
// Thread safety: none; concurrent const use is safe.

class KnIO_File;

class knRange {
 public:
  knRange();
  knRange(double dStart, double dEnd);
  knRange(const knRange& other);
  knRange& operator=(const knRange& other);

  // Start = End = 0.0.
  void Init();

  double GetStart() const { return m_dStart; }
  double GetEnd() const { return m_dEnd; }
  void SetStart(double dStart) { m_dStart = dStart; }
  void SetEnd(double dEnd) { m_dEnd = dEnd; }
  void Set(double dStart, double dEnd);

  // Null file: "Invalid KnIO_File." (source "knRange").
  void Write(KnIO_File* pIO) const;
  void Read(KnIO_File* pIO);

  bool operator==(const knRange& other) const = default;

 private:
  void Copy(const knRange& other);

  double m_dStart;
  double m_dEnd;
};
