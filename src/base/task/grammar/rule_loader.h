#pragma once
// Start-up rule loading: reads data/whitelist.json, data/complex_rules.json, data/base_rules.json, the
// user's extension-rule definitions and data/cons_check.json, in this order, into the registries of
// CheckRuleCollection, then checks that no id occurs in two of them. An absent file is skipped; only
// object members of a file are read, other members are ignored without a message.
//
// A coded rule configured without a class is left out with the debug-log error "Rule <id> not implemented:
// it is left out"; the other rules load all the same. Failures pass to the caller unchanged: a file that is
// not a JSON object, the failures of a rule's constructor, the extension-rule file's failures and the
// duplicate-id check.

namespace base::task::grammar {

// Empties the registries first, so a registry never mixes two loads.
void loadRules();

}  // namespace base::task::grammar
