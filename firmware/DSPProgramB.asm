; Controller program for the 50 kHz converter, 14 bits (image DSPProgramB).
ADC_BITS	equ	14	; converter resolution this option runs at
IMAGE_WORDS	equ	494	; length of the loaded image, words
	include	'Controller.asm'
