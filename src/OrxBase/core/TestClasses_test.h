// A small described class hierarchy for the object runtime's tests:
//
//   BaseNode
//     Animal
//       Dog
//         (Puppy: derives from Dog but has no descriptor of its own)
//       Cat
#pragma once

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"

namespace ORXBASE_NAMESPACE::testing {

// Counts destructions and records the count seen inside the destructor.
struct LifeLog {
  int destroyed = 0;
  std::uint32_t countInDestructor = 0;
};

class Animal : public BaseNode {
  ORX_DECLARE_CLASS(Animal)
  explicit Animal(LifeLog* log = nullptr) : log_(log) {}
  Animal(const Animal& other) : BaseNode(other), log_(other.log_) {}

 protected:
  ~Animal() override {
    if (log_ == nullptr) return;
    ++log_->destroyed;
    log_->countInDestructor = getRefCounter();
  }

 private:
  LifeLog* log_;
};

class Dog : public Animal {
  ORX_DECLARE_CLASS(Dog)
  using Animal::Animal;
};

class Cat : public Animal {
  ORX_DECLARE_CLASS(Cat)
  using Animal::Animal;
};

class Puppy : public Dog {
 public:
  using Dog::Dog;
};

}  // namespace ORXBASE_NAMESPACE::testing
