// A two-way (or n-way) switch: one equally wide button per option.
import { Button, Flex } from "@chakra-ui/react";

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
}

export interface SegmentedControlProps<T extends string> {
  value: T;
  onChange(value: T): void;
  options: readonly SegmentedOption<T>[];
  "data-testid"?: string;
}

export function SegmentedControl<T extends string>({ value, onChange, options, ...rest }: SegmentedControlProps<T>) {
  return (
    <Flex role="radiogroup" bg="surface.darkSegment" border="1px solid" borderColor="border.dark" borderRadius="8px" p="2px" gap="2px" {...rest}>
      {options.map((option) => {
        const selected = option.value === value;
        return (
          <Button
            key={option.value}
            role="radio"
            aria-checked={selected}
            data-selected={selected || undefined}
            flex="1 1 0"
            minW={0}
            size="sm"
            h="32px"
            borderRadius="6px"
            fontWeight={500}
            variant={selected ? "segmentOn" : "segmentOff"}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </Button>
        );
      })}
    </Flex>
  );
}
