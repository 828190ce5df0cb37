// The process's credentials: its effective user and its groups, and the
// system's group database, as the rights checks of interactive programs need
// them. Tests install a source of their own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API CredentialsSource {
 public:
  CredentialsSource() = default;
  CredentialsSource(const CredentialsSource&) = delete;
  CredentialsSource& operator=(const CredentialsSource&) = delete;
  virtual ~CredentialsSource();

  // The effective user id; 0 or the system's error code.
  virtual int readEffectiveUser(std::uint32_t& user) = 0;
  // Every group of the process, the effective one and the supplementary
  // ones, each once; 0 or the system's error code.
  virtual int readGroups(std::vector<std::uint32_t>& groups) = 0;
  // The id of a group of the system's group database; false when there is
  // no group of that name.
  virtual bool lookupGroup(std::string_view name, std::uint32_t& group) = 0;
};

// The process's source: the installed one, otherwise the system's.
ORXBASE_API CredentialsSource& getCredentialsSource();
// Installs a source (null: the system's again) and returns the one that it
// replaces, null for the system's. The caller keeps ownership.
ORXBASE_API CredentialsSource* installCredentialsSource(CredentialsSource* source) noexcept;

}  // namespace ORXBASE_NAMESPACE
