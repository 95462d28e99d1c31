#pragma once

#include <array>
#include <cstdint>

#include "runtime/report.h"

namespace labels::workflow {

// The segment of every location the workflow reports.
inline constexpr std::uint16_t kWorkflowSegment = 0x0001;

// Every call of the dialogue, numbered for the location in an error report
// (printed in hex): the high digit is the step of the dialogue, the low
// digit the call within the step. Published in labels(1); a number keeps
// its meaning.
enum class Statement : std::uint16_t {
  kClearAtStart = 0x10,
  kAskBlanks = 0x20,
  kFeedBlankLine = 0x30,
  kClearForLabel = 0x40,
  kAskLine1 = 0x41,
  kAskLine2 = 0x42,
  kAskLine3 = 0x43,
  kAskLine4 = 0x44,
  kShowSpacer1 = 0x50,
  kShowSpacer2 = 0x51,
  kShowLine1 = 0x52,
  kShowLine2 = 0x53,
  kShowLine3 = 0x54,
  kShowLine4 = 0x55,
  kShowSpacer3 = 0x56,
  kAskPrint = 0x60,
  kPrintLine1 = 0x70,
  kPrintLine2 = 0x71,
  kPrintLine3 = 0x72,
  kPrintLine4 = 0x73,
  kPrintEmpty1 = 0x74,
  kPrintEmpty2 = 0x75,
  kClearForReview = 0x80,
  kShowAgainLine1 = 0x81,
  kShowAgainLine2 = 0x82,
  kShowAgainLine3 = 0x83,
  kShowAgainLine4 = 0x84,
  kShowAgainSpacer = 0x85,
  kAskAgain = 0x90,
  kAskAnother = 0xA0,
};

// The calls made once for each of the label's four lines, in line order.
using LineStatements = std::array<Statement, 4>;
inline constexpr LineStatements kAskLine{Statement::kAskLine1, Statement::kAskLine2,
                                         Statement::kAskLine3, Statement::kAskLine4};
inline constexpr LineStatements kShowLine{Statement::kShowLine1, Statement::kShowLine2,
                                          Statement::kShowLine3, Statement::kShowLine4};
inline constexpr LineStatements kPrintLine{Statement::kPrintLine1, Statement::kPrintLine2,
                                           Statement::kPrintLine3, Statement::kPrintLine4};
inline constexpr LineStatements kShowAgainLine{
    Statement::kShowAgainLine1, Statement::kShowAgainLine2, Statement::kShowAgainLine3,
    Statement::kShowAgainLine4};

// The printing of a label, by its printer line from the top: the four
// text lines, then the two empty ones.
inline constexpr std::array<Statement, 6> kPrintedLine{
    Statement::kPrintLine1, Statement::kPrintLine2, Statement::kPrintLine3,
    Statement::kPrintLine4, Statement::kPrintEmpty1, Statement::kPrintEmpty2};

// Where an error report says the workflow was.
constexpr runtime::Location LocationOf(Statement statement) {
  return {kWorkflowSegment, static_cast<std::uint16_t>(statement)};
}

}  // namespace labels::workflow
