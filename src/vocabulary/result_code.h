// The program's one error currency. Every table-store operation and program step returns a
// ResultCode; 0 is success and any other value is a code of the ResultMessages table.
#ifndef TUNEBOX_VOCABULARY_RESULT_CODE_H_
#define TUNEBOX_VOCABULARY_RESULT_CODE_H_

#include <cstdint>

using ResultCode = std::int16_t;

// Every code the program produces, named for its message. The other codes of the table are
// only ever shown.
inline constexpr ResultCode kOk = 0;
inline constexpr ResultCode kTableCorrupted = 6;
inline constexpr ResultCode kSharingViolation = 10;
inline constexpr ResultCode kNoDirectoryAccess = 12;
inline constexpr ResultCode kInsufficientRights = 21;
inline constexpr ResultCode kTableWriteProtected = 22;
inline constexpr ResultCode kDataTypeMismatch = 30;
inline constexpr ResultCode kArgumentOutOfRange = 31;
inline constexpr ResultCode kInvalidArgument = 33;
inline constexpr ResultCode kOutOfMemory = 40;
inline constexpr ResultCode kDiskFull = 41;
inline constexpr ResultCode kNoMoreTableHandles = 72;
inline constexpr ResultCode kInvalidDate = 73;
inline constexpr ResultCode kInvalidFieldName = 74;
inline constexpr ResultCode kInvalidFieldHandle = 75;
inline constexpr ResultCode kInvalidTableHandle = 76;
inline constexpr ResultCode kTableIsOpen = 83;
inline constexpr ResultCode kRecordNotFound = 89;
inline constexpr ResultCode kUnknownVersion = 92;
inline constexpr ResultCode kVersionTooOld = 93;
inline constexpr ResultCode kKeyViolation = 97;
inline constexpr ResultCode kInvalidTableName = 99;
inline constexpr ResultCode kEndOfTable = 101;
inline constexpr ResultCode kNoMoreRecordHandles = 103;
inline constexpr ResultCode kInvalidRecordHandle = 104;
inline constexpr ResultCode kEmptyTable = 105;
inline constexpr ResultCode kInvalidSortOrder = 112;
inline constexpr ResultCode kBufferTooSmall = 117;
inline constexpr ResultCode kTableLocked = 119;
inline constexpr ResultCode kTableNotFound = 120;
inline constexpr ResultCode kSecondaryIndexNotFound = 121;
inline constexpr ResultCode kGeneralSystemError = 126;
inline constexpr ResultCode kTableFull = 128;
inline constexpr ResultCode kUnmaintainedSecondaryIndex = 136;

#endif  // TUNEBOX_VOCABULARY_RESULT_CODE_H_
