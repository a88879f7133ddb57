// The macro's name in the overlay's header, edited in place.
import { Box, Flex, Icon, IconButton, Input, Text } from "@chakra-ui/react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

export const MACRO_NAME_MAX = 20;
/** The name an empty entry commits. */
export const UNNAMED_MACRO = "未命名";

export interface MacroNameEditorProps {
  name: string;
  onChange(name: string): void;
  isDisabled?: boolean;
  visibility?: "visible" | "hidden";
}

function PencilIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="20px" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round">
      <path d="M12 20h9" />
      <path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z" />
    </Icon>
  );
}

function CrossIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="24px" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round">
      <path d="M6 6l12 12M18 6L6 18" />
    </Icon>
  );
}

function CheckIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="24px" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round">
      <polyline points="5 12 10 17 19 7" />
    </Icon>
  );
}

const iconButtonStyle = { variant: "icon", minW: "24px", h: "24px" } as const;

export function MacroNameEditor({ name, onChange, isDisabled = false, visibility = "visible" }: MacroNameEditorProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) {
      field.current?.focus();
      field.current?.select();
    }
  }, [editing]);

  const commit = () => {
    onChange(text === "" ? UNNAMED_MACRO : text);
    setEditing(false);
  };

  return (
    <Box data-testid="macro-name-editor" visibility={visibility} color="fg.panel">
      {editing ? (
        <Flex align="center" gap="8px">
          <Input
            ref={field}
            data-testid="macro-name-input"
            variant="unstyled"
            fontSize="20px"
            bg="transparent"
            color="fg.panel"
            w="16rem"
            maxLength={MACRO_NAME_MAX}
            placeholder="为宏命名"
            _placeholder={{ color: "fg.placeholder" }}
            sx={{ caretColor: "highlight.base", outline: "none" }}
            value={text}
            onChange={(event) => setText(event.target.value.slice(0, MACRO_NAME_MAX))}
            onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
              if (event.key === "Enter") commit();
              else if (event.key === "Escape") setEditing(false);
            }}
          />
          <Text fontSize="12px" color="fg.subtle" data-testid="macro-name-input-count">
            {text.length}/{MACRO_NAME_MAX}
          </Text>
          <IconButton
            aria-label="cancel"
            data-testid="macro-name-cancel"
            icon={<CrossIcon />}
            {...iconButtonStyle}
            onClick={() => {
              setText(name);
              setEditing(false);
            }}
          />
          <IconButton aria-label="confirm" data-testid="macro-name-commit" icon={<CheckIcon />} {...iconButtonStyle} onClick={commit} />
        </Flex>
      ) : (
        <Flex align="center" gap="1rem">
          <Text data-testid="macro-name" fontSize="20px" fontWeight={500} whiteSpace="pre">
            {name}
          </Text>
          <Text fontSize="12px" color="fg.panel" data-testid="macro-name-count">
            {name.length}/{MACRO_NAME_MAX}
          </Text>
          {isDisabled ? null : (
            <IconButton
              aria-label="rename"
              data-testid="macro-name-edit"
              icon={<PencilIcon />}
              {...iconButtonStyle}
              minW="20px"
              onClick={() => {
                setText(name);
                setEditing(true);
              }}
            />
          )}
        </Flex>
      )}
    </Box>
  );
}
