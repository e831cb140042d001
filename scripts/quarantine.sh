# Sourced by scripts/test and scripts/sanitize: the ctest arguments that leave out the tests listed
# in tests/quarantine.txt (a ctest name and its reason per line), in the array `quarantine_args`.
quarantine_args=()
quarantined=()
while IFS= read -r line; do
  name="${line%%#*}"
  name="${name//[[:space:]]/}"
  if [ -n "$name" ]; then quarantined+=("$name"); fi
done < "$root/tests/quarantine.txt"
if [ ${#quarantined[@]} -gt 0 ]; then
  echo "quarantined (tests/quarantine.txt): ${quarantined[*]}"
  pattern="$(printf '%s\n' "${quarantined[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')"
  # A parameterised test's name goes on with its parameter after a space.
  quarantine_args=(--exclude-regex "^(${pattern})( |\$)")
fi
