; Address generation: linear, modulo and reverse-carry updates, (Rn+Nn), -(Rn), LUA.
	org	p:$0000
; modulo 5 buffer at $10..$14: (r0)+ wraps from $14 to $10
	move	#$13,r0
	movec	#4,m0
	nop
	move	x:(r0)+,x0
	move	x:(r0)+,x0		; r0 was $14: wraps to $10
	move	r0,x:$30
; modulo step by N larger than 1, backwards: $11 - 3 -> $13
	move	#$11,r1
	move	#3,n1
	movec	#4,m1
	nop
	move	x:(r1)-n1,x0
	move	r1,x:$31
; reverse carry with N = 4 (8-point FFT order): 0 -> 4 -> 2 -> 6
	move	#0,r2
	move	#4,n2
	movec	#0,m2
	nop
	move	x:(r2)+n2,x0
	move	r2,x:$32
	move	x:(r2)+n2,x0
	move	r2,x:$33
	move	x:(r2)+n2,x0
	move	r2,x:$34
; (Rn+Nn) leaves Rn; -(Rn) pre-decrements
	move	#$18,r3
	move	#2,n3
	nop
	move	x:(r3+n3),a		; X:$1A
	move	a1,x:$35
	move	x:-(r3),b		; X:$17, r3 = $17
	move	b1,x:$36
	move	r3,x:$37
; linear wrap around 64K
	move	#0,r4
	nop
	move	x:(r4)-,x0
	move	r4,x:$38
; lua computes without updating
	move	#$20,r5
	move	#5,n5
	nop
	lua	(r5)+n5,r6
	lua	(r5)-,n6
	move	r6,x:$39
	move	n6,x:$3a
	move	r5,x:$3b
; a register source is read before the update of its own address register
	move	#>$1f0,r2
	nop
	movem	r2,p:(r2)+
	move	r2,x:$3c
	stop

	org	x:$17
	dc	$171717
	org	x:$1a
	dc	$1a1a1a
; expect x:$30=$10 x:$31=$13 x:$32=$4 x:$33=$2 x:$34=$6
; expect x:$35=$1a1a1a x:$36=$171717 x:$37=$17 x:$38=$ffff
; expect x:$39=$25 x:$3a=$1f x:$3b=$20 p:$1f0=$1f0 x:$3c=$1f1
